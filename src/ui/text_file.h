#pragma once

#include <QString>
#include <string>

class QWidget;

namespace quillon {

// Writes `text` to `path` whole or not at all; false with the reason when it cannot.
bool WriteTextFile(const QString& path, const std::string& text, QString* error);

// What a "Save ..." button offers: the file dialog's title, the name it proposes and
// its filter.
struct SaveChoice {
  const char* title;
  const char* fileName;
  const char* filter;
};

// Asks where to save and writes what `text` gives there; says so when it cannot.
template <typename TextFn>
void SaveTextAs(QWidget* parent, const SaveChoice& choice, TextFn text);

QString AskSavePath(QWidget* parent, const SaveChoice& choice);
void ShowSaveFailed(QWidget* parent, const SaveChoice& choice, const QString& path,
                    const QString& error);

template <typename TextFn>
void SaveTextAs(QWidget* parent, const SaveChoice& choice, TextFn text) {
  const QString path = AskSavePath(parent, choice);
  if (path.isEmpty()) {
    return;
  }
  QString error;
  if (!WriteTextFile(path, text(), &error)) {
    ShowSaveFailed(parent, choice, path, error);
  }
}

}  // namespace quillon
