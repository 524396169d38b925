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
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace quillon::testing {

// The panel through its real widgets, over an in-memory port whose controllers
// answer at once: initialised (the port dialog answered with OK), shown, and
// with nothing on the line yet.
class PanelDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int node : {1, 2}) {
      controller.limitsReply[node] = FakeController::Limits("025", "990", "025", "990");
      controller.feedbackReply[node] = "S507";  // 180 degrees
    }
    panel = std::make_unique<CPanelDlg>(port);
    panel->core().state().link.SetSleeper([](std::chrono::milliseconds) {});
    ASSERT_TRUE(panel->OnInitDialog());
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    port.written.clear();
    port.ClearLog();
  }

  void TearDown() override { EXPECT_EQ(responder.unexpected, std::vector<std::string>{}); }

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
  // Boxes no longer hold up the operation that raised them: the operator's answer
  // comes after the click returns, as the responder gives it.
  void Click(int id) {
    QTest::mouseClick(Button(id), Qt::LeftButton);
    AnswerBoxes();
  }
  void PressEnter() {
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
    AnswerBoxes();
  }
  void AnswerBoxes() {
    EXPECT_TRUE(WaitUntil([&] { return panel->OpenBoxes().empty(); })) << "a box stays open";
  }

  PanelState& state() { return panel->core().state(); }

  FakeSerialPort port;
  FakeController controller{port};
  ModalResponder responder;
  std::unique_ptr<CPanelDlg> panel;
};

}  // namespace quillon::testing
