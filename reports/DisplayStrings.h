#pragma once

#include <QString>

namespace norva {

// The texts of a report run and its previewer, from section "DISPLAY STRINGS 2.0" of
// CPCSRPTS.INI in the settings folder. A missing file, section or key gives the default; the
// file is only read, never written.
struct DisplayStrings {
    static constexpr const char *FileName = "CPCSRPTS.INI";
    static constexpr const char *Section = "DISPLAY STRINGS 2.0";

    QString progressTitle = QStringLiteral("Generating Report");
    QString percentText = QStringLiteral("% Completed");
    QString userText;
    QString cancelTitle = QStringLiteral("Question");
    QString cancelText = QStringLiteral("Are you sure you want to CANCEL this Report?");
    QString partialTitle = QStringLiteral("Question");
    QString partialText = QStringLiteral("Report Cancellation Requested!||Preview Report generated so far?");
    QString nothingTitle = QStringLiteral("NOTE...");
    QString nothingText = QStringLiteral("Nothing to Preview.");
    QString yesNo = QStringLiteral("&Yes|&No");
    QString yesNoIgnore = QStringLiteral("&Yes|&No|&Ignore");
    QString ok = QStringLiteral("&Ok");
    QString previewTitle = QStringLiteral("Report Preview");

    static QString path();
    static DisplayStrings load();
};

// The previewer's placement in CPCSRPTS.INI, section "PreviewPlacement": used only when
// Activate reads YES. Positions and sizes in pixels.
struct PreviewPlacement {
    bool activate = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    static PreviewPlacement load();
};

} // namespace norva
