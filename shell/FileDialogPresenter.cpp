#include "FileDialogPresenter.h"

#include <QApplication>
#include <QFileDialog>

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

QString DesktopFileDialogPresenter::fileName(const FileDialogRequest &request)
{
    // Qt's dialogs leave the working directory alone (no change-directory option exists).
    QWidget *parent = QApplication::activeWindow();
    if (request.mode == FileDialogRequest::Mode::Save)
        return QFileDialog::getSaveFileName(parent, request.title, request.folder, request.filter);
    return QFileDialog::getOpenFileName(parent, request.title, request.folder, request.filter);
}

} // namespace norva
