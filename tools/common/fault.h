// The one way a tool fails: a fault of one kind, whose kind decides the exit
// status, reported as one line on standard error. The names a message
// holds come from files and the command line: the reporter prints each of
// the message's lines escaped (printableLines), so nothing in it is a
// command to the terminal.
//
//   const FaultReporter report("arg-export");
//   report.warn(folder, "a texture is missing");  // "arg-export: FOLDER: warning: ..."
//   return report.outcome(result.fault, folder, result.error);
#pragma once

#include <string>

// Why a tool, or a stage of one, stopped.
enum class Fault {
    none,
    badData,         // the input is read but cannot be used
    badUsage,        // the command line asks for what cannot be done
    unreadable,      // an input cannot be read
    cannotWrite,     // an output cannot be written
    noDisplay,       // nothing to draw on (no X display, no usable OpenGL)
    displayTimeout,  // the X display took the connection but did not answer in time
};

// kExitOk, kExitBadData, ... (tools/common/exit_status.h) for each fault.
int exitStatusOf(Fault fault);

class FaultReporter {
public:
    explicit FaultReporter(std::string program) : program_(std::move(program)) {}

    // "PROGRAM: MESSAGE" on standard error; returns the fault's exit status.
    int fail(Fault fault, const std::string& message) const;
    // What a tool's work came to: kExitOk for no fault, else fail() with
    // "WHERE: MESSAGE", the input it concerns first; a write fault's
    // message names the file it could not write itself.
    int outcome(Fault fault, const std::string& where, const std::string& message) const;
    // "PROGRAM: WHERE: warning: TEXT" on standard error.
    void warn(const std::string& where, const std::string& text) const;

    const std::string& program() const { return program_; }

private:
    std::string program_;
};
