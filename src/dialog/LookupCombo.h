// A lookup box of the conditions dialog: shows the text of its value when
// closed, and drops down a list of its table (LookupModel, read on demand)
// with a line for typing that filters the list. Choosing a line emits picked.
// exited is the focus leaving the box for another field of the dialog.
#pragma once

#include <QFrame>
#include <QWidget>

#include "dialog/LookupModel.h"

class QLineEdit;
class QToolButton;
class QTableView;
class QTimer;

namespace kebank::dialog {

class LookupPopup;

class LookupCombo : public QWidget {
  Q_OBJECT
 public:
  LookupCombo(LookupSource& source, int dropDownWidth, QWidget* parent = nullptr);

  // The text of the value, and its record (selected when the list opens).
  void setDisplayText(const QString& text, uint32_t recNo = 0);
  QString displayText() const;
  // True when the box is too narrow for its text (the tooltip then shows it whole).
  bool textCut() const;
  int dropDownWidth() const { return dropDownWidth_; }
  LookupModel& model() { return *model_; }
  QLineEdit* edit() const { return edit_; }
  QToolButton* button() const { return button_; }

  // Opens the list (as the button does). The list's filter line starts with
  // typed (the first key the user typed in the closed box, if any).
  void showPopup(const QString& typed = QString());
  void hidePopup();
  bool popupVisible() const;
  LookupPopup* popup() const { return popup_; }
  // The filter typed in the open list, applied at once (tests, and the timer).
  void applyFilter(const QString& text);

 signals:
  void picked(const kebank::dialog::LookupRow& row);
  void exited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class LookupPopup;
  void choose(int row);

  LookupModel* model_;
  QLineEdit* edit_;
  QToolButton* button_;
  LookupPopup* popup_ = nullptr;
  int dropDownWidth_;
  uint32_t recNo_ = 0;
};

// The drop-down: a filter line over the list.
class LookupPopup : public QFrame {
  Q_OBJECT
 public:
  explicit LookupPopup(LookupCombo* owner);
  QLineEdit* filter() const { return filter_; }
  QTableView* view() const { return view_; }
  // Sizes the columns to the rows read; contentWidth is then the width that
  // shows every column whole.
  void fitColumns();
  int contentWidth() const { return contentWidth_; }
  // Reads the rows above the first one held, keeping the view where it was;
  // returns how many were added.
  int fetchBefore();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LookupCombo* owner_;
  QLineEdit* filter_;
  QTableView* view_;
  QTimer* filterTimer_;
  int contentWidth_ = 0;
};

}  // namespace kebank::dialog
