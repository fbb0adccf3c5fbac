#pragma once

// Stand-ins for the procedures other folders provide, following the same rules, so the frame and
// the splash can be tested alone.

#include "shell/LogicalThread.h"
#include "shell/ProcedureRegistry.h"
#include "shell/SingleInstance.h"
#include "shell/ThreadRegistry.h"
#include "shell/WindowProcedure.h"

#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

namespace norva::test {

inline QStringList &standInLog()
{
    static QStringList log;
    return log;
}

// A form that records its question and its cancel path, as a card form asks "Save Record" and
// deletes its primed record there.
class StandInForm : public WindowProcedure {
public:
    explicit StandInForm(LogicalThread &thread) : WindowProcedure(thread, QStringLiteral("UpdatePhonebook"))
    {
        setDesignedSize(QSize(150, 80));
        setResizable(true);
    }
    bool refuseClose = false; // the user answers Cancel to its question

protected:
    void cancelling() override { standInLog() << QStringLiteral("form cancelled"); }
    bool queryClose() override
    {
        standInLog() << QStringLiteral("form asked");
        return !refuseClose;
    }
    void windowClosing() override { standInLog() << QStringLiteral("form closed"); }
};

// One instance at a time: a second start brings the open one forward and ends.
class StandInBrowse : public WindowProcedure {
public:
    explicit StandInBrowse(LogicalThread &thread)
        : WindowProcedure(thread, QString::fromLatin1(procedures::BrowsePhonebook)), edit(new QLineEdit(this))
    {
        edit->setObjectName(QStringLiteral("LOCATOR"));
        (new QVBoxLayout(this))->addWidget(edit);
        setDesignedSize(QSize(200, 100));
        setResizable(true);
    }
    static void start(LogicalThread &thread)
    {
        startSingleInstance(PhonebookBrowseThread, thread, [&thread] { return new StandInBrowse(thread); });
    }
    QLineEdit *edit;

protected:
    void windowClosing() override { standInLog() << QStringLiteral("browse closed"); }
};

inline void registerStandIns()
{
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::BrowsePhonebook), &StandInBrowse::start);
}

} // namespace norva::test
