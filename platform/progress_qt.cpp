// The progress dialog and the busy cursor over Qt Widgets.
#include "platform/progress.h"
#include "platform/ui_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// A label, a bar and, for work that can be cancelled, a Cancel button. Escape and the
// close box count as Cancel for such work and do nothing for the rest: the dialog
// closes only when the work ends.
class ProgressDialog : public QDialog {
public:
  ProgressDialog(const QString &title, const QString &text, int64_t total, bool cancellable, bool modal)
      : QDialog(MainWindowWidget()), cancellable(cancellable), total(std::max<int64_t>(total, 1)) {
    setWindowTitle(title);
    // A title bar without minimise and maximise; a close box only where it can cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   (cancellable ? Qt::WindowCloseButtonHint : Qt::WindowType(0)));
    setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    setObjectName("progressDialog");
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(text, this);
    layout->addWidget(label);
    bar = new QProgressBar(this);
    bar->setRange(0, barSteps);
    bar->setMinimumWidth(320);
    layout->addWidget(bar);
    if (cancellable) {
      auto *cancel = new QPushButton("Cancel", this);
      cancel->setObjectName("progressCancel");
      connect(cancel, &QPushButton::clicked, this, &ProgressDialog::reject);
      layout->addWidget(cancel, 0, Qt::AlignRight);
    }
    setFixedSize(sizeHint());
  }
  void Show(int64_t done) { bar->setValue(int(std::clamp<int64_t>(done, 0, total) * barSteps / total)); }
  bool cancelled = false;

  void reject() override { cancelled = cancelled || cancellable; }

protected:
  void closeEvent(QCloseEvent *event) override {
    event->ignore();
    reject();
  }

private:
  static constexpr int barSteps = 1000; // the bar's own range, whatever the count of steps
  const bool cancellable;
  const int64_t total;
  QProgressBar *bar = nullptr;
};

std::unique_ptr<ProgressDialog> dialog;

bool HaveWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// Lets the toolkit paint and deliver what it has; the main window's handlers only queue events.
void LetToolkitRun() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace

void ShowProgressDialog(const QString &title, const QString &text, int64_t total, bool cancellable, bool modal) {
  if (!HaveWidgets())
    return;
  dialog = std::make_unique<ProgressDialog>(title, text, total, cancellable, modal);
  dialog->show();
  LetToolkitRun();
}

bool UpdateProgressDialog(int64_t done) {
  if (!dialog)
    return true;
  dialog->Show(done);
  LetToolkitRun();
  return !dialog->cancelled;
}

void CloseProgressDialog() {
  const bool wasShown = dialog != nullptr;
  dialog.reset();
  // A window that was not modal hands no focus back by itself: the keys go to the main window again.
  if (wasShown && MainWindowWidget())
    MainWindowWidget()->activateWindow();
}

void ShowBusyCursor(bool busy) {
  if (!HaveWidgets())
    return;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // so the pointer changes now
  } else {
    QApplication::restoreOverrideCursor();
  }
}
