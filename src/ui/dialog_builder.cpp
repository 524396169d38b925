/*
 * Builds a Qt dialog from a DialogTemplate. BuildDialog sets the caption and font, derives base
 * units from that font's metrics and sizes the dialog in pixels. It then creates each control with
 * MakeControl, places it with PixelRect and applies its focus, enabled and hidden styles. Controls
 * with an id go into BuiltDialog::controls, which GroupRadioButtons and ChainTabStops read, so
 * those two run only after every control exists. BuildBoxDialog wraps BuildDialog with a fixed set
 * of window flags and makes the OK button accept the dialog.
 */
#include "ui/dialog_builder.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "ui/artwork.h"
#include "ui/frame_box.h"
#include "ui/speed_scroll_bar.h"

namespace quillon {

namespace {

// Heights up to this count as one line of text: MakeLabel wraps only taller labels, and PixelRect
// widens only labels no taller than this.
constexpr int kOneLine = 8;  // dialog units

QString Caption(std::string_view text) {
  // The explicit length means the view need not be null-terminated.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* MakeLabel(QWidget* parent, const ControlTemplate& c) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // "< 129" is text, not markup
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(Caption(c.caption));
  // A label 8 units high stays on one line; one 16 units high wraps within its width.
  label->setWordWrap(c.rect.height > kOneLine);
  return label;
}

QLabel* MakePicture(QWidget* parent, const ControlTemplate& c) {
  auto* picture = new QLabel(parent);
  picture->setPixmap(ArtworkPixmap(c.artwork));
  picture->setAlignment(Qt::AlignCenter);
  // A sunken picture gets a one-pixel panel frame around the artwork.
  if (c.Has(control_style::kSunken)) {
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setLineWidth(1);
  }
  return picture;
}

// Each widget is a child of the dialog, so Qt deletes it along with the dialog.
QWidget* MakeControl(QDialog& dialog, const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::GroupBox:
      return new FrameBox(Caption(c.caption), &dialog);
    case ControlKind::Label:
      return MakeLabel(&dialog, c);
    case ControlKind::Edit:
      return new QLineEdit(&dialog);
    case ControlKind::PushButton: {
      auto* button = new QPushButton(Caption(c.caption), &dialog);
      // With autoDefault off, focusing a button does not make it the default; only a button with
      // the kDefault style answers Enter.
      button->setAutoDefault(false);
      button->setDefault(c.Has(control_style::kDefault));
      return button;
    }
    case ControlKind::RadioButton: {
      auto* radio = new AutoRadioButton(&dialog);
      radio->setText(Caption(c.caption));
      return radio;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(Caption(c.caption), &dialog);
    case ControlKind::ScrollBar:
      return new SpeedScrollBar(&dialog);
    case ControlKind::Picture:
    case ControlKind::Icon:
      return MakePicture(&dialog, c);
  }
  return nullptr;
}

// Only edits and the three button kinds can take focus; labels, frames, pictures and scroll bars
// never do.
Qt::FocusPolicy FocusPolicyOf(const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
      // Buttons take the focus when clicked; only tab stops are reached by Tab.
      return c.Has(control_style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
    default:
      return Qt::NoFocus;
  }
}

// The position always comes from the template through the base units. The size comes from the
// widget's own size hint for icons and zero-width rectangles, and from the template otherwise.
QRect PixelRect(const ControlTemplate& c, BaseUnits u, QWidget& widget) {
  const QPoint at(DluToPixelsX(c.rect.x, u), DluToPixelsY(c.rect.y, u));
  if (c.kind == ControlKind::Icon) {
    return QRect(at, widget.sizeHint());  // an icon control takes the icon's own size
  }
  if (c.rect.width == 0) {
    return QRect(at, widget.sizeHint());  // a label given by position only
  }
  QSize size(DluToPixelsX(c.rect.width, u), DluToPixelsY(c.rect.height, u));
  // For example, a one-line label 40 units wide whose caption needs more pixels takes the hint's
  // width, while a wrapping label keeps its template width.
  if (c.kind == ControlKind::Label && c.rect.height <= kOneLine) {
    // Our font runs wider than the one the template was drawn for: a one-line
    // caption grows to the right rather than losing its end.
    size.setWidth(std::max(size.width(), widget.sizeHint().width()));
  }
  return QRect(at, size);
}

// Each list is owned by built.radioGroups through a unique_ptr, and every button in it holds a raw
// pointer to the list. Moving the map or the BuiltDialog moves only the unique_ptr, so those
// pointers stay valid.
void GroupRadioButtons(BuiltDialog& built, const DialogTemplate& t) {
  for (const std::vector<int>& ids : RadioGroups(t)) {
    auto group = std::make_unique<std::vector<AutoRadioButton*>>();
    for (int id : ids) {
      group->push_back(built.As<AutoRadioButton>(id));
    }
    for (AutoRadioButton* button : *group) {
      button->SetGroup(group.get());
    }
    built.radioGroups[ids.front()] = std::move(group);
  }
}

// The first tab stop starts with the focus, as the dialog manager gives it.
void ChainTabStops(const BuiltDialog& built, const DialogTemplate& t) {
  // setTabOrder links one pair at a time, so chaining each id to the one before builds the whole
  // order.
  QWidget* previous = nullptr;
  for (int id : TabOrder(t)) {
    QWidget* next = built.Control(id);
    if (previous != nullptr) {
      QWidget::setTabOrder(previous, next);
    }
    previous = next;
  }
  // TabOrder is asked again here to find the first stop for the initial focus.
  const std::vector<int> order = TabOrder(t);
  if (!order.empty()) {
    built.Control(order.front())->setFocus(Qt::TabFocusReason);
  }
}

}  // namespace

QWidget* BuiltDialog::Control(int id) const {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

BaseUnits BaseUnitsOf(const QFont& font, const QWidget& widget) {
  // The metrics are taken on the widget so that its screen's resolution applies.
  const QFontMetrics metrics(font, &widget);
  // The pixel width of kLetters52 gives the horizontal unit through AverageCharWidth, and the font
  // height gives the vertical unit.
  const int letters = metrics.horizontalAdvance(Caption(kLetters52));
  return {AverageCharWidth(letters), metrics.height()};
}

BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& t) {
  BuiltDialog built;
  dialog.setWindowTitle(Caption(t.caption));
  dialog.setFont(QFont(Caption(t.fontFace), t.pointSize));
  // The units are read from the font the dialog now holds, so setFont must come first. Every size
  // conversion below depends on these units.
  built.units = BaseUnitsOf(dialog.font(), dialog);
  dialog.setFixedSize(DluToPixelsX(t.width, built.units), DluToPixelsY(t.height, built.units));
  std::vector<QWidget*> frames;
  for (const ControlTemplate& c : t.controls) {
    QWidget* widget = MakeControl(dialog, c);
    // Geometry is set after creation because PixelRect may need the widget's size hint, which
    // depends on its caption.
    widget->setGeometry(PixelRect(c, built.units, *widget));
    widget->setFocusPolicy(FocusPolicyOf(c));
    widget->setEnabled(!c.Has(control_style::kDisabled));
    if (c.Has(control_style::kHidden)) {
      widget->hide();
    }
    // Every widget carries its id as a property, even those with kNoId, which are left out of the
    // controls map.
    widget->setProperty("controlId", c.id);
    if (c.id != kNoId) {
      built.controls[c.id] = widget;
    }
    if (c.kind == ControlKind::GroupBox) {
      frames.push_back(widget);
    }
  }
  // Frames go below the controls (a frame drawn over them would also take their
  // clicks), larger frames below smaller ones, so a nested title hides the lines of
  // the frame around it.
  std::stable_sort(frames.begin(), frames.end(), [](const QWidget* a, const QWidget* b) {
    // stable_sort keeps template order among frames of equal area.
    return a->width() * a->height() < b->width() * b->height();
  });
  for (QWidget* frame : frames) {
    frame->lower();
  }
  // Both steps look controls up by id, so they need the map to be complete.
  GroupRadioButtons(built, t);
  ChainTabStops(built, t);
  return built;
}

void CentreOnScreen(QWidget& window) {
  // Available geometry leaves out the areas the desktop reserves, such as taskbars.
  const QRect screen = window.screen()->availableGeometry();
  QRect placed(QPoint(), window.size());
  placed.moveCenter(screen.center());
  // A window taller than the screen keeps its top on screen: 900 pixels on a 768-pixel screen
  // starting at 0 would centre at top −66, and max moves it to 0.
  placed.moveTopLeft(
      QPoint(std::max(placed.left(), screen.left()), std::max(placed.top(), screen.top())));
  window.move(placed.topLeft());
}

BuiltDialog BuildBoxDialog(QDialog& dialog, const DialogTemplate& dialogTemplate) {
  // CustomizeWindowHint with only these hints leaves out the minimise and maximise buttons.
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  BuiltDialog built = BuildDialog(dialog, dialogTemplate);
  // The template must contain a push button with id kIdOk. The dialog is the connection's context,
  // so the connection ends when the dialog goes.
  QObject::connect(built.As<QPushButton>(kIdOk), &QPushButton::clicked, &dialog,
                   [&dialog] { dialog.accept(); });
  return built;
}

}  // namespace quillon
