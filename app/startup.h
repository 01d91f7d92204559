// The program's start-up in its fixed order: single instance, main window (whose creation runs
// InitializeAgent), the data module, then the event loop.
#pragma once

#include <string>

namespace tulmo {

class PrinterSource;

struct StartupOptions {
    std::string instanceName = "TulmoPrinterServiceSoft";
    // Empty: the usual places, the current directory and TulmoSrv.db beside the executable, or
    // the user's data folder for a program run from its installed folder (Linux).
    std::string appDirectory;          // config.ini
    std::string toolDirectory;         // the print tool; empty: the executable's folder
    std::string databasePath;          // the store
    PrinterSource *printers = nullptr; // nullptr: the system's printers
    bool echoLog = false;              // also write the shown log lines to standard error
    bool unattended = false;           // nobody at the screen (TULMO_UNATTENDED)
};

// Options from the environment, for running without anyone at the screen:
// TULMO_LOG_ECHO=1 writes each shown log line to standard error as well;
// TULMO_UNATTENDED=1 writes message boxes to standard error instead of showing them and
// answers every question with No, and the first-run setup with a message and the end;
// TULMO_UNATTENDED_ERROR_BOX_MS=<ms> then keeps each error box open that long, in an event loop
// of its own.
StartupOptions StartupOptionsFromEnvironment();

// Runs the agent inside an existing QApplication; returns the process exit code.
int RunAgent(const StartupOptions &options);

} // namespace tulmo
