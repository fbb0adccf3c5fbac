#pragma once

#include "WindowProcedure.h"

#include <memory>

namespace Ui {
class AboutWindow;
}

namespace norva {

// The program's name, version and the maker's contact details. Not modal; each choice of the
// menu entry opens another one.
class AboutPhonebook : public WindowProcedure {
    Q_OBJECT
public:
    explicit AboutPhonebook(LogicalThread &thread);
    ~AboutPhonebook() override;

private:
    std::unique_ptr<Ui::AboutWindow> m_ui;
};

} // namespace norva
