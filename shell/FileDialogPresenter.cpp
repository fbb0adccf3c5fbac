#include "FileDialogPresenter.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>

namespace norva {

namespace {
FileDialogPresenter *g_presenter = nullptr;
}

void installFileDialogPresenter(FileDialogPresenter *presenter)
{
    g_presenter = presenter;
}

FileDialogPresenter *fileDialogPresenter()
{
    return g_presenter;
}

QString askFileName(const FileDialogRequest &request)
{
    return g_presenter ? g_presenter->fileName(request) : QString();
}

QString defaultSuffixOf(const QString &filter)
{
    static const QRegularExpression firstPattern(QStringLiteral("\\(\\s*\\*\\.([^\\s;*?)]+)"));
    const QRegularExpressionMatch match = firstPattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString DesktopFileDialogPresenter::fileName(const FileDialogRequest &request)
{
    // Qt's dialogs leave the working directory alone (no change-directory option exists).
    QWidget *parent = QApplication::activeWindow();
    if (request.mode == FileDialogRequest::Mode::Open)
        return QFileDialog::getOpenFileName(parent, request.title, request.folder, request.filter);

    // A name typed without an extension gets the chosen type's, so that "Smiths" saved as
    // vCard is written as Smiths.vcf, and the overwrite question is asked about that name.
    QFileDialog dialog(parent, request.title, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(defaultSuffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace norva
