// The dialogs over Qt Widgets, or from the script while one is active.
#include "platform/colour.h"
#include "platform/dialogs.h"
#include "platform/dialogscript.h"
#include "platform/ui_widgets.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

QString lastFolder; // folder of the last file opened or saved in this run; empty: none yet

// "Supported Images (*.bmp;*.jpg)|*.bmp;*.jpg" -> {"Supported Images (*.bmp *.jpg)"}:
// Qt reads a filter's patterns from the parentheses, separated by blanks.
QStringList QtFilters(const QString &filters) {
  const QStringList parts = filters.split(u'|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(QRegularExpression(R"(\s*\([^)]*\)\s*$)"));
    result << QString("%1 (%2)").arg(description, QString(parts[i + 1]).replace(u';', u' '));
  }
  return result;
}

// Qt's own save dialog replaces the extension of the typed name with the new file type's
// when the user picks another type. The name stays as typed instead: whatever the name box
// held when the user touched the file-type box comes back once the dialog has reacted.
class TypedNameKeeper : public QObject {
public:
  TypedNameKeeper(QLineEdit *name, QComboBox *types) : QObject(types), name(name) {
    for (QObject *watched : {static_cast<QObject *>(types), static_cast<QObject *>(types->view()),
                             static_cast<QObject *>(types->view()->viewport())})
      watched->installEventFilter(this);
    // Connected after the dialog's own reaction to the same signal, so it runs after it.
    connect(types, &QComboBox::activated, this, [this] {
      if (this->name->text() != typed)
        this->name->setText(typed);
    });
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
      typed = name->text(); // before the input that may change the type is handled
      break;
    default:
      break;
    }
    return false;
  }

private:
  QLineEdit *name;
  QString typed;
};

QString RunFileDialog(QFileDialog::AcceptMode mode, const QString &title, const QString &defaultName,
                      const QString &filters, int preselected, int *chosenFilter) {
  QFileDialog dialog(MainWindowWidget(), title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList qtFilters = QtFilters(filters);
  dialog.setNameFilters(qtFilters);
  if (preselected >= 0 && preselected < qtFilters.size())
    dialog.selectNameFilter(qtFilters[preselected]);
  if (QFileInfo(lastFolder).isDir()) // it may have gone since
    dialog.setDirectory(lastFolder);
  if (!defaultName.contains(u'*') && !defaultName.contains(u'?'))
    dialog.selectFile(defaultName);
  auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
  auto *types = dialog.findChild<QComboBox *>("fileTypeCombo");
  if (mode == QFileDialog::AcceptSave && name && types)
    new TypedNameKeeper(name, types);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  if (chosenFilter)
    *chosenFilter = std::max(0, int(qtFilters.indexOf(dialog.selectedNameFilter())));
  return dialog.selectedFiles().first();
}

int RunMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  // Qt shows the program's name where a window's title is empty; a blank keeps the title bar
  // as empty as the box was meant to have it.
  QMessageBox box(icon, title.isEmpty() ? QStringLiteral(" ") : title, text, buttons, MainWindowWidget());
  box.setDefaultButton(defaultButton);
  return box.exec();
}

std::optional<DialogStep> Scripted(DialogKind kind, const QString &title, const QString &text, int preselected = 0,
                                   int32_t initialColour = -1) {
  return TakeScriptedDialog(ShownDialog{kind, title, text, preselected, initialColour});
}

} // namespace

void RememberFileFolder(const QString &path) {
  if (!path.isEmpty())
    lastFolder = QFileInfo(path).absolutePath();
}

QString FileDialogFolder() { return lastFolder.isEmpty() ? QDir::currentPath() : lastFolder; }

QString AskOpenFileName(const QString &title, const QString &defaultName, const QString &filters, int preselected) {
  QString path;
  if (DialogsScripted()) {
    auto step = Scripted(OpenFileDialog, title, filters, preselected);
    path = step ? step->answerPath : QString();
  } else {
    path = RunFileDialog(QFileDialog::AcceptOpen, title, defaultName, filters, preselected, nullptr);
  }
  RememberFileFolder(path);
  return path;
}

QString AskSaveFileName(const QString &title, const QString &defaultName, const QString &filters, int preselected,
                        int &chosenFilter) {
  chosenFilter = preselected;
  QString path;
  if (DialogsScripted()) {
    auto step = Scripted(SaveFileDialog, title, filters, preselected);
    if (step)
      chosenFilter = step->answerFilter;
    path = step ? step->answerPath : QString();
  } else {
    path = RunFileDialog(QFileDialog::AcceptSave, title, defaultName, filters, preselected, &chosenFilter);
  }
  RememberFileFolder(path);
  return path;
}

bool AskYesNo(const QString &title, const QString &text) {
  if (DialogsScripted()) {
    auto step = Scripted(YesNoDialog, title, text);
    return step && step->answerYes;
  }
  return RunMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

void ShowMessage(const QString &title, const QString &text) {
  if (DialogsScripted()) {
    Scripted(MessageDialog, title, text);
    return;
  }
  RunMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowWarning(const QString &title, const QString &text) {
  if (DialogsScripted()) {
    Scripted(WarningDialog, title, text);
    return;
  }
  RunMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

int32_t AskColour(int32_t initial) {
  static bool customColoursSet = false; // the boxes keep the user's colours for the run
  if (!customColoursSet) {
    for (int i = 1; i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, QColor(Qt::black));
    customColoursSet = true;
  }
  const QColor start(RedOf(initial), GreenOf(initial), BlueOf(initial));
  QColorDialog::setCustomColor(0, start);
  if (DialogsScripted()) {
    auto step = Scripted(ColourDialog, QString(), QString(), 0, initial);
    return step ? step->answerColour : noColour;
  }
  const QColor chosen = QColorDialog::getColor(start, MainWindowWidget());
  return chosen.isValid() ? PackColour(chosen.red(), chosen.green(), chosen.blue()) : noColour;
}
