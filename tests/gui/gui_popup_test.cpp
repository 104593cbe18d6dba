// Pop-ups of the Qt backend, answered from inside their own event loop.

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "gtest/gtest.h"
#include "gui/gui_support.h"

namespace {

void GuiPress(QWidget* modal, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
}

}  // namespace

TEST(GuiPopup, ConfirmIsYesOnlyForYes) {
    QString title;
    QString text;
    GuiAnswerModal([&](QWidget* modal) {
        title = modal->windowTitle();
        text = qobject_cast<QMessageBox*>(modal)->text();
        GuiPress(modal, QMessageBox::Yes);
    });
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 1);
    EXPECT_EQ(title, "Reset");
    EXPECT_EQ(text, "Reset before Quit?");

    GuiAnswerModal([](QWidget* modal) { GuiPress(modal, QMessageBox::No); });
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 0);
    GuiAnswerModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 0);
}

TEST(GuiPopup, MessageShowsTitleAndTextAsGiven) {
    QString text;
    GuiAnswerModal([&](QWidget* modal) {
        text = qobject_cast<QMessageBox*>(modal)->text();
        GuiPress(modal, QMessageBox::Ok);
    });
    EXPECT_EQ(UiMessagePopup("", "Terms of use not accepted !\nProgram will be terminated."), 0);
    EXPECT_EQ(text, "Terms of use not accepted !\nProgram will be terminated.");
}

TEST(GuiPopup, FileSelection) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile existing(dir.filePath("unit.fct"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // Opening: the Windows pattern also offers lower-case names; an existing file gives 1.
    UiFileSelect open;
    open.defaultDirectory = dir.path().toStdString();
    open.defaultSpec = "*.FCT";
    open.title = "Select File";
    open.restrictExtension = true;
    QStringList filters;
    GuiAnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        dialog->selectFile(dir.filePath("unit.fct"));
        static_cast<QDialog*>(dialog)->accept();
    });
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(open, path), 1);
    EXPECT_EQ(path, dir.filePath("unit.fct").toStdString());
    EXPECT_EQ(filters, QStringList{"*.FCT (*.FCT *.fct)"});

    // Saving a new name: the default extension is added and the result is 2.
    UiFileSelect save;
    save.defaultDirectory = "C";
    save.defaultSpec = "*.log";
    save.save = true;
    save.restrictExtension = true;
    GuiAnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(dir.path());
        dialog->selectFile("run1");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(UiFileSelectPopup(save, path), 2);
    EXPECT_EQ(path, dir.filePath("run1.log").toStdString());

    // The service level's list offers the type list and all files; cancelling gives 0.
    UiFileSelect any;
    any.defaultSpec = "*.fct;*.FCT";
    any.typeList = "*.BIN;*.bin";
    GuiAnswerModal([&](QWidget* modal) {
        filters = qobject_cast<QFileDialog*>(modal)->nameFilters();
        qobject_cast<QFileDialog*>(modal)->reject();
    });
    path = "stale";
    EXPECT_EQ(UiFileSelectPopup(any, path), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(filters, (QStringList{"*.fct *.FCT (*.fct *.FCT)", "*.BIN (*.BIN *.bin)", "All files (*)"}));
}
