#pragma once

class App;

// Help, feedback and the public collections in the program: their hosts reach the application object (the
// maker's server, the preferences, the logo, the local collection window), their windows are registered
// by class name, and the bug-report form becomes the last stop of an unhandled exception.
namespace VmAppHelp {

// Called once at start, before the event loop runs.
void Install(App& app);

} // namespace VmAppHelp
