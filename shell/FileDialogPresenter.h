#pragma once

#include <QString>

namespace norva {

// One file dialog: what the user is asked for and where the dialog starts.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;
    QString folder; // the folder or file the dialog starts at; empty for the working directory
    QString filter; // "Card files (*.dat *.tps);;All files (*)"
};

// Asks for a file name; empty when the user cancelled. A dialog never changes the working
// directory: the data file's relative name must keep resolving where it did at start-up.
class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    virtual QString fileName(const FileDialogRequest &request) = 0;
};

// The process-wide presenter every file dialog goes through. Without one installed the answer
// is empty, as if cancelled, so nothing blocks where no person is present.
void installFileDialogPresenter(FileDialogPresenter *presenter);
FileDialogPresenter *fileDialogPresenter();
QString askFileName(const FileDialogRequest &request);

// The extension a saved name gets when typed without one: the first pattern of the filter
// ("PDF (*.pdf)" gives "pdf"); empty for a filter that takes any name.
QString defaultSuffixOf(const QString &filter);

// The desktop's file dialogs, over the active window.
class DesktopFileDialogPresenter : public FileDialogPresenter {
public:
    QString fileName(const FileDialogRequest &request) override;
};

} // namespace norva
