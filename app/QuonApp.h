#pragma once
// CQuonApp: the application object. InitInstance names the profile after the program, lets the
// signal-processing kit choose its code path, runs the main window modally and lets it go (its
// destructor saves the settings). The program then ends with ExitCode.
class CQuonApp {
public:
    static constexpr const char* kProgramName = "Quon6";  // the profile's key under "Corvatone"

    // Always false: the program ends once the main window has closed.
    bool InitInstance();
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_ = 0;
};
