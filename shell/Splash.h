#pragma once

#include "WindowProcedure.h"

#include <memory>

namespace Ui {
class SplashWindow;
}

namespace norva {

// The welcome window: stays 5 seconds for the first ten starts of the program, 1 second after,
// or until OK once Pause is pressed. Counts the starts in the settings file.
class Splash : public WindowProcedure {
    Q_OBJECT
public:
    explicit Splash(LogicalThread &thread);
    ~Splash() override;

    static constexpr int LongTicks = 50; // tenths of a second
    static constexpr int ShortTicks = 10;
    static constexpr int LongStarts = 10; // starts that get the long display

    int tickLimit() const { return m_tickLimit; }
    int ticksSeen() const { return m_ticks; }
    bool isPaused() const { return m_paused; }

protected:
    void beforeEventLoop() override;
    void timerTick() override;
    void windowClosing() override;

private:
    std::unique_ptr<Ui::SplashWindow> m_ui;
    qint16 m_count = 0;
    int m_tickLimit = LongTicks;
    int m_ticks = 0;
    bool m_paused = false;
};

} // namespace norva
