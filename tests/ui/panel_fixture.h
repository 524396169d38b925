#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>

#include "support/fake_controller.h"
#include "support/fake_serial_port.h"
#include "support/line_probe.h"
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {

// The panel through its real widgets, over an in-memory port whose controllers
// answer at once: initialised (the port dialog answered with OK), shown, and
// with nothing on the line yet. The panel runs on its line thread; the port and the
// controllers live there, so the test reaches them through the probe.
class PanelDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int node : {1, 2}) {
      controller.limitsReply[node] = FakeController::Limits("025", "990", "025", "990");
      controller.feedbackReply[node] = "S507";  // 180 degrees
    }
    line = std::make_unique<LinePanel>(port);
    probe = std::make_unique<LineProbe>(*line);
    probe->On([](LineSide& side) {
      side.core().state().link.SetSleeper([](std::chrono::milliseconds) {});
    });
    panel = std::make_unique<CPanelDlg>(*line);
    ASSERT_TRUE(panel->OnInitDialog());
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    Settle();
    ClearWritten();
  }

  void TearDown() override {
    EXPECT_EQ(responder.unexpected, std::vector<std::string>{});
    panel.reset();
    probe.reset();
    line.reset();
  }

  // Every job handed to the panel so far has ended and the window shows what it showed.
  void Settle() {
    EXPECT_TRUE(probe->Settle()) << "the panel did not come to rest";
    EXPECT_TRUE(WaitUntil([this] { return !panel->ViewPending(); }));
  }
  // What went down the line so far.
  std::string Written() {
    return probe->On([this](LineSide&) { return port.written; });
  }
  void ClearWritten() {
    probe->On([this](LineSide&) {
      port.written.clear();
      port.ClearLog();
    });
  }
  // Changes what the scripted controllers do, between two exchanges.
  void Script(const std::function<void(FakeController&, FakeSerialPort&)>& change) {
    probe->On([&](LineSide&) { change(controller, port); });
  }

  QLineEdit* Edit(int id) const { return dynamic_cast<QLineEdit*>(panel->Control(id)); }
  QAbstractButton* Button(int id) const {
    return dynamic_cast<QAbstractButton*>(panel->Control(id));
  }
  std::string Text(int id) const {
    if (auto* label = dynamic_cast<QLabel*>(panel->Control(id))) {
      return label->text().toStdString();
    }
    return Edit(id)->text().toStdString();
  }
  void Type(int id, const char* text) {
    Edit(id)->setFocus();
    Edit(id)->selectAll();
    QTest::keyClicks(Edit(id), QString::fromUtf8(text));
    if (*text == '\0') {
      QTest::keyClick(Edit(id), Qt::Key_Delete);
    }
  }
  // The click's operation runs on the line thread; the window shows what it did once
  // the panel has come to rest. Boxes never hold anything up: the operator's answer
  // comes afterwards, as the responder gives it.
  void Click(int id) {
    QTest::mouseClick(Button(id), Qt::LeftButton);
    Settle();
    AnswerBoxes();
  }
  void PressEnter() {
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
    Settle();
    AnswerBoxes();
  }
  void AnswerBoxes() {
    EXPECT_TRUE(WaitUntil([&] { return panel->OpenBoxes().empty(); })) << "a box stays open";
  }

  PanelStateCopy state() { return probe->State(); }

  FakeSerialPort port;
  FakeController controller{port};
  ModalResponder responder;
  std::unique_ptr<LinePanel> line;
  std::unique_ptr<LineProbe> probe;
  std::unique_ptr<CPanelDlg> panel;
};

}  // namespace quillon::testing
