/*
 * Saves text to a file the user picks. AskSavePath asks for the path, WriteTextFile writes it
 * through QSaveFile, which replaces the target only on commit, and ShowSaveFailed names the path
 * and the reason in a warning titled like the dialog.
 */
#include "ui/text_file.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

namespace quillon {

namespace {

constexpr const char* kSaveFailed = "%1 could not be written:\n%2";

}  // namespace

bool WriteTextFile(const QString& path, const std::string& text, QString* error) {
  QSaveFile file(path);
  const auto size = static_cast<qint64>(text.size());
  // The short-circuit stops at the first failing step, and errorString then gives its reason. A
  // failed write or commit leaves any existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size || !file.commit()) {
    if (error != nullptr) {
      *error = file.errorString();
    }
    return false;
  }
  return true;
}

QString AskSavePath(QWidget* parent, const SaveChoice& choice) {
  return QFileDialog::getSaveFileName(parent, QString::fromUtf8(choice.title),
                                      QString::fromUtf8(choice.fileName),
                                      QString::fromUtf8(choice.filter));
}

void ShowSaveFailed(QWidget* parent, const SaveChoice& choice, const QString& path,
                    const QString& error) {
  QMessageBox::warning(parent, QString::fromUtf8(choice.title),
                       QString::fromUtf8(kSaveFailed).arg(path, error));
}

}  // namespace quillon
