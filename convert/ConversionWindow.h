#pragma once

#include "OldCardFile.h"

#include "shell/WindowProcedure.h"

#include <memory>
#include <optional>

namespace Ui {
class ConversionWindow;
}

namespace norva {

class OldCardFileConversion;

// The thread of the open conversion window, 0 when none is open: the conversion runs once.
extern int ConversionThread;

// Convertv1Data: the user names a version 1.0 card file, presses Convert and watches the
// progress; 10 old records a tick of a tenth of a second, so every window stays usable, and the
// window closes by itself at the end. Refused while other windows are open or cards exist.
class ConversionWindow : public WindowProcedure {
    Q_OBJECT
public:
    static void start(LogicalThread &thread);

    explicit ConversionWindow(LogicalThread &thread);
    ~ConversionWindow() override;

    static constexpr int RecordsPerTick = 10;

protected:
    Level filesOpened() override;
    void beforeEventLoop() override;
    void windowOpened() override;
    void timerTick() override;
    void windowClosing() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool startRefused();
    void checkSource();
    void sourceAccepted();
    void lookUpFile();
    void convert();
    void finish();

    std::unique_ptr<Ui::ConversionWindow> m_ui;
    std::optional<OldFormat> m_kind; // of the last source checked, when usable
    OldCardFiles m_sources;
    std::unique_ptr<OldCardFileConversion> m_conversion;
};

// Registers Convertv1Data with the procedures the frame starts.
void registerConvertProcedures();

} // namespace norva
