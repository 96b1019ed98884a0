// The debug dialog: what it shows of the current state, its level filter,
// its search and its answers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QtTest/QtTest>

#include "gui/dialog_forms.h"
#include "platform/cp932.h"
#include "tests/gui/modal.h"

using kobu::sj;
using kobutest::U;

namespace {

kobu::TDebugView SampleView() {
  kobu::TDebugView v;
  v.Line = 2;
  v.ProgramText = "0:" + sj("一") + "\r\n1:" + sj("二") + "\r\n2:" + sj("三") + "\r\n3:" + sj("四");
  v.Constructs = {"1:" + sj("繰り返す"), "2:" + sj("もし、ならば")};
  auto var = [](const char* name, const char* value, int level, bool object = false) {
    kobu::TDebugVariable d;
    d.Name = sj(name);
    d.Value = sj(value);
    d.TypeMark = "s";
    d.Level = level;
    d.IsObject = object;
    return d;
  };
  v.Variables = {var("それ", "3", -1), var("回数", "2", -1), var("A", "x", 0), var("AB", "y", 1),
                 var("ボタン1", "", 0, true), var("B", "z", 0)};
  return v;
}

QStringList Names(QTableWidget* grid) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, 0)->text();
  return out;
}

}  // namespace

class TestDebugger : public QObject {
  Q_OBJECT

 private slots:
  void dialogShowsFiltersAndSearches() {
    kobu::TfrmDebug dlg(nullptr);
    int synced = -1;
    dlg.OnEditorSync = [&](int32_t line) { synced = line; };
    bool checked = false;
    // The checks return at their first failure; the dialog is closed either way.
    auto checks = [&](kobu::TfrmDebug* d) {
      QCOMPARE(d->Label2->text(), U("現在の実行行:2"));
      QCOMPARE(d->memLine->textCursor().block().text(), U("2:三"));
      QCOMPARE(d->cmbRunControl->count(), 2);
      QCOMPARE(d->cmbRunControl->currentText(), U("2:もし、ならば"));
      // The default level "0" hides system words but never それ; objects stay hidden.
      QCOMPARE(d->edtTagLevel->text(), U("0"));
      QCOMPARE(Names(d->grdVar), (QStringList{U("それ"), U("A"), U("AB"), U("B")}));
      d->chkViewIniVar->setChecked(true);
      QVERIFY(d->edtTagLevel->text().isEmpty());
      QCOMPARE(Names(d->grdVar), (QStringList{U("それ"), U("回数"), U("A"), U("AB"), U("B")}));
      QCOMPARE(d->grdVar->item(1, 3)->text(), U("-1"));
      d->chkViewGuiObject->setChecked(true);
      QCOMPARE(d->grdVar->rowCount(), 6);
      d->chkViewIniVar->setChecked(false);
      QCOMPARE(d->edtTagLevel->text(), U("0"));
      d->edtTagLevel->setText(U("1"));
      QCOMPARE(Names(d->grdVar), (QStringList{U("それ"), U("AB")}));
      d->edtTagLevel->setText(U("0"));
      d->chkViewGuiObject->setChecked(false);
      // Search: the first name with the prefix; no match keeps the selection.
      d->edtFind->setText(U(" A "));
      QCOMPARE(d->grdVar->currentRow(), 1);
      d->grdVar->sortByColumn(0, Qt::DescendingOrder);  // それ, B, AB, A
      d->btnSerch->click();
      QCOMPARE(d->grdVar->item(d->grdVar->currentRow(), 0)->text(), U("AB"));
      d->edtFind->setText(U("Z"));
      QCOMPARE(d->grdVar->item(d->grdVar->currentRow(), 0)->text(), U("AB"));
      d->btnEditorSync->click();
      checked = true;
    };
    kobutest::WhenModal<kobu::TfrmDebug>([&](kobu::TfrmDebug* d) {
      checks(d);
      d->btnEveryLineStop->click();
    });
    QCOMPARE(dlg.Ask(SampleView()), kobu::dcLineByLine);
    QVERIFY(checked);
    QCOMPARE(synced, 3);  // the editor counts the marker passed last
    // Closing empties what the opening showed; the filters stay.
    QCOMPARE(dlg.grdVar->rowCount(), 0);
    QVERIFY(dlg.memLine->toPlainText().isEmpty());
    QCOMPARE(dlg.edtFind->text(), U("Z"));

    kobutest::WhenModal<kobu::TfrmDebug>([](kobu::TfrmDebug* d) { d->btnClose->click(); });
    QCOMPARE(dlg.Ask(SampleView()), kobu::dcStop);
    kobutest::WhenModal<kobu::TfrmDebug>([](kobu::TfrmDebug* d) { d->btnOK->click(); });
    QCOMPARE(dlg.Ask(SampleView()), kobu::dcContinue);
  }
};

QTEST_MAIN(TestDebugger)
#include "test_debugger.moc"
