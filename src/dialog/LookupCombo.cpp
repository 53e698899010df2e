// Lookup box with a lazily read, filterable drop-down list.
#include "dialog/LookupCombo.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kebank::dialog {

LookupCombo::LookupCombo(LookupSource& source, int dropDownWidth, QWidget* parent)
    : QWidget(parent), model_(new LookupModel(source, this)), dropDownWidth_(dropDownWidth) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  edit_ = new QLineEdit(this);
  edit_->setReadOnly(true);
  edit_->installEventFilter(this);
  button_ = new QToolButton(this);
  button_->setArrowType(Qt::DownArrow);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->installEventFilter(this);
  lay->addWidget(edit_, 1);
  lay->addWidget(button_);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, [this] { showPopup(); });
}

void LookupCombo::setDisplayText(const QString& text, uint32_t recNo) {
  recNo_ = recNo;
  edit_->setText(text);
  edit_->setCursorPosition(0);
}

QString LookupCombo::displayText() const { return edit_->text(); }

bool LookupCombo::textCut() const {
  const QMargins m = edit_->textMargins();
  const int room = edit_->contentsRect().width() - m.left() - m.right() - 6;  // the frame's inner padding
  return edit_->fontMetrics().horizontalAdvance(edit_->text()) > room;
}

bool LookupCombo::popupVisible() const { return popup_ && popup_->isVisible(); }

void LookupCombo::showPopup(const QString& typed) {
  if (!isEnabled()) return;
  if (!popup_) popup_ = new LookupPopup(this);
  popup_->filter()->setText(typed);
  applyFilter(typed);
  const QPoint below = mapToGlobal(QPoint(0, height()));
  int w = std::max({dropDownWidth_, width(), popup_->contentWidth()});
  if (const QScreen* s = screen()) w = std::min(w, s->availableGeometry().width());
  popup_->resize(w, 260);
  QPoint at = below;
  if (const QScreen* s = screen()) {
    const QRect r = s->availableGeometry();
    if (at.x() + w > r.right()) at.setX(std::max(r.left(), r.right() - w));
    if (at.y() + 260 > r.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - 260);
  }
  popup_->move(at);
  popup_->show();
  popup_->fitColumns();  // measured again as shown; may widen the popup
  if (popup_->view()->currentIndex().isValid())
    popup_->view()->scrollTo(popup_->view()->currentIndex(), QAbstractItemView::PositionAtCenter);
  if (const QScreen* s = screen()) {
    const QRect r = s->availableGeometry();
    if (popup_->x() + popup_->width() > r.right()) popup_->move(std::max(r.left(), r.right() - popup_->width()), popup_->y());
  }
  popup_->filter()->setFocus(Qt::PopupFocusReason);
  popup_->filter()->end(false);
}

void LookupCombo::hidePopup() {
  if (popup_) popup_->hide();
}

void LookupCombo::applyFilter(const QString& text) {
  model_->setFilterText(text);
  // Without a typed text the list opens on the value shown, wherever it
  // stands in the table's order; otherwise on the first line that matches.
  const bool onShown = text.trimmed().isEmpty() && model_->openAt(recNo_);
  if (!onShown && model_->canFetchMore({})) model_->fetchMore({});
  if (!popup_) return;
  popup_->fitColumns();
  if (model_->rowCount() == 0) return;
  const int current = onShown ? model_->rowOfRecNo(recNo_) : -1;
  popup_->view()->selectRow(std::max(current, 0));
  popup_->view()->scrollTo(popup_->view()->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void LookupCombo::choose(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const LookupRow r = model_->rowAt(row);
  hidePopup();
  edit_->setFocus(Qt::PopupFocusReason);
  emit picked(r);
}

bool LookupCombo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::FocusOut) {
      auto* fe = static_cast<QFocusEvent*>(event);
      // Leaving for the box's own list, or the whole window losing the
      // focus (a message box, another program), is no exit.
      const bool ownList = fe->reason() == Qt::PopupFocusReason || popupVisible();
      if (!ownList && fe->reason() != Qt::ActiveWindowFocusReason) emit exited();
    } else if (event->type() == QEvent::ToolTip) {
      // A text wider than the box is shown whole in its tooltip; otherwise
      // the box's own hint, if any, shows.
      if (textCut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), edit_->text(), edit_);
        return true;
      }
    } else if (event->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)) {
        showPopup();
        return true;
      }
      if (!ke->text().isEmpty() && ke->text().at(0).isPrint()) {
        showPopup(ke->text());
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LookupCombo::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) hidePopup();
  QWidget::changeEvent(event);
}

LookupPopup::LookupPopup(LookupCombo* owner) : QFrame(owner, Qt::Popup), owner_(owner) {
  setFrameShape(QFrame::Box);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(2);
  filter_ = new QLineEdit(this);
  filter_->setClearButtonEnabled(true);
  view_ = new QTableView(this);
  view_->setModel(&owner->model());
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  view_->horizontalHeader()->hide();
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  lay->addWidget(filter_);
  lay->addWidget(view_, 1);
  filterTimer_ = new QTimer(this);
  filterTimer_->setSingleShot(true);
  filterTimer_->setInterval(200);
  connect(filterTimer_, &QTimer::timeout, this, [this] { owner_->applyFilter(filter_->text()); });
  connect(filter_, &QLineEdit::textEdited, filterTimer_, qOverload<>(&QTimer::start));
  connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) { owner_->choose(i.row()); });
  filter_->installEventFilter(this);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Scrolled to the top of a list that opened further down: the rows above.
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value == view_->verticalScrollBar()->minimum()) fetchBefore();
  });
  connect(&owner->model(), &QAbstractItemModel::rowsInserted, this, [this] { fitColumns(); });
}

int LookupPopup::fetchBefore() {
  LookupModel& m = owner_->model();
  if (!m.canFetchBefore()) return 0;
  QScrollBar* bar = view_->verticalScrollBar();
  const int value = bar->value();
  const int added = m.fetchBefore();
  // The lines in sight stay in sight: the view moves down by what was added.
  if (added > 0) bar->setValue(value + added);
  return added;
}

void LookupPopup::fitColumns() {
  // Every column as wide as the widest text among the rows read, so that no
  // column (the personnel number least of all) hides behind the scroll bar;
  // the popup grows to hold them all.
  const int cols = owner_->model().columnCount();
  QHeaderView* header = view_->horizontalHeader();
  header->setStretchLastSection(false);  // its width would be the stretched one
  view_->resizeColumnsToContents();
  int need = 0;
  for (int c = 0; c < cols; ++c) need += view_->columnWidth(c);
  header->setStretchLastSection(true);
  // What the popup adds around the list's columns (frames, margins, the
  // scroll bar), as laid out now.
  layout()->activate();
  const int chrome = std::max(0, width() - view_->viewport()->width());
  contentWidth_ = need + chrome;
  if (isVisible() && view_->viewport()->width() < need) {
    int w = contentWidth_;
    if (const QScreen* s = screen()) w = std::min(w, s->availableGeometry().width());
    resize(w, height());
  }
}

bool LookupPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filter_ && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const int row = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
    switch (ke->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (filterTimer_->isActive()) {
          filterTimer_->stop();
          owner_->applyFilter(filter_->text());
        }
        owner_->choose(view_->currentIndex().isValid() ? view_->currentIndex().row() : 0);
        return true;
      case Qt::Key_Down:
      case Qt::Key_PageDown: {
        const int step = ke->key() == Qt::Key_Down ? 1 : 10;
        int next = row + step;
        while (next >= owner_->model().rowCount() && owner_->model().canFetchMore({}))
          owner_->model().fetchMore({});
        next = std::min(next, owner_->model().rowCount() - 1);
        if (next >= 0) view_->selectRow(next);
        return true;
      }
      case Qt::Key_Up:
      case Qt::Key_PageUp: {
        int next = row - (ke->key() == Qt::Key_Up ? 1 : 10);
        if (next < 0) next += fetchBefore();
        next = std::max(0, next);
        if (owner_->model().rowCount() > 0) view_->selectRow(next);
        return true;
      }
      case Qt::Key_Escape:
        hide();
        owner_->edit()->setFocus(Qt::PopupFocusReason);
        return true;
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kebank::dialog
