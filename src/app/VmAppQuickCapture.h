#pragma once

class App;

// Quick capture in the program: the global hot key, the hot-key window's host and the Services entry,
// created once at start and kept by the application object until the program ends.
namespace VmAppQuickCapture {

// Registers the host that reaches the local collection, the downloader and the drop box through the
// application object, and hands the application what starts the Services entry on the session bus and its
// hot-key switch, both of which its start-up runs. Called once, before the event loop runs.
void Install(App& app);

} // namespace VmAppQuickCapture
