/*
 * Builds the about window from its generated form, applies its definition, and closes the window
 * when OK is clicked.
 */
#include "AboutPhonebook.h"

#include "ProcedureRegistry.h"
#include "Resources.h"
#include "ui_AboutPhonebook.h"

namespace norva {

AboutPhonebook::AboutPhonebook(LogicalThread &thread)
    : WindowProcedure(thread, QString::fromLatin1(procedures::AboutPhonebook)),
      m_ui(std::make_unique<Ui::AboutWindow>())
{
    initShellResources();
    setCentred(true);
    m_ui->setupUi(this);
    // After setupUi, so the definition acts on widgets that already exist.
    applyDefinition();
    connect(m_ui->OK, &QPushButton::clicked, this, &QWidget::close);
}

AboutPhonebook::~AboutPhonebook() = default;

} // namespace norva
